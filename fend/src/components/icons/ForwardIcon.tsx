import { Icon, type IconProps } from "./Icon";

export function ForwardIcon(props: IconProps) {
  return (
    <Icon {...props}>
      <path d="M4 20v-7a4 4 0 0 1 4-4h12" />
      <path d="M15 4l5 5-5 5" />
    </Icon>
  );
}
