import { Icon, type IconProps } from "./Icon";

export function FilesIcon(props: IconProps) {
  return (
    <Icon {...props}>
      <path d="M15 2H9a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h9a2 2 0 0 0 2-2V7z" />
      <path d="M15 2v5h5" />
      <path d="M4 7v13a2 2 0 0 0 2 2h9" />
    </Icon>
  );
}
