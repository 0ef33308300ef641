import { Icon, type IconProps } from "./Icon";

export function InsertColumnIcon(props: IconProps) {
  return (
    <Icon {...props}>
      <rect x="9" y="3" width="6" height="18" rx="1" />
      <path d="M12 9v6M10 12h4" />
      <path d="M3 8h3M3 16h3M18 8h3M18 16h3" />
    </Icon>
  );
}
