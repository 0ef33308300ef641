import { Icon, type IconProps } from "./Icon";

export function ReturnIcon(props: IconProps) {
  return (
    <Icon {...props}>
      <path d="M20 4v7a4 4 0 0 1-4 4H4" />
      <path d="M9 10l-5 5 5 5" />
    </Icon>
  );
}
