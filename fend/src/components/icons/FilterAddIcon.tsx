import { Icon, type IconProps } from "./Icon";

export function FilterAddIcon(props: IconProps) {
  return (
    <Icon {...props}>
      <path d="M3 6h11M6 12h8M9 18h5" />
      <path d="M19 3v6M16 6h6" />
    </Icon>
  );
}
