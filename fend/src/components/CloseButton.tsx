import { useNavigate } from "react-router";
import { ForwardIcon } from "./icons";
import "./CloseButton.css";

// The button fixed at the top right of a page of its own that leads back to the main page.
export function CloseButton({ label, className = "page-close" }: { label: string; className?: string }) {
  const navigate = useNavigate();
  return (
    <button type="button" className={className} aria-label={label} title={label} onClick={() => navigate("/")}>
      <ForwardIcon size={30} />
    </button>
  );
}
