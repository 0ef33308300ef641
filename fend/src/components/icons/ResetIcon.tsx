import { Icon, type IconProps } from "./Icon";

export function ResetIcon(props: IconProps) {
  return (
    <Icon {...props}>
      <path d="M3 12a9 9 0 1 0 3-6.7" />
      <path d="M3 3v6h6" />
      <circle cx="12" cy="12" r="1" />
    </Icon>
  );
}
