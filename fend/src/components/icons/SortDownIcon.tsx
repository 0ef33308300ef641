import { Icon, type IconProps } from "./Icon";

export function SortDownIcon(props: IconProps) {
  return (
    <Icon {...props}>
      <path d="M3 6h10M3 12h7M3 18h4" />
      <path d="M18 4v16M14 16l4 4 4-4" />
    </Icon>
  );
}
