import { Icon, type IconProps } from "./Icon";

export function ListIcon(props: IconProps) {
  return (
    <Icon {...props}>
      <rect x="3" y="4" width="4" height="4" rx="1" />
      <rect x="3" y="10" width="4" height="4" rx="1" />
      <rect x="3" y="16" width="4" height="4" rx="1" />
      <path d="M10 6h11M10 12h11M10 18h11" />
    </Icon>
  );
}
