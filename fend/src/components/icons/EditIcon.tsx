import { Icon, type IconProps } from "./Icon";

export function EditIcon(props: IconProps) {
  return (
    <Icon {...props}>
      <path d="M11 4H5a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2h13a2 2 0 0 0 2-2v-6" />
      <path d="M18.5 2.5a2.12 2.12 0 0 1 3 3L12 15l-4 1 1-4z" />
    </Icon>
  );
}
