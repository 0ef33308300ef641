import { openExternal } from "../../platform";
import { kSupportAddress } from "./supportAddress";
import "../../components/PageButton.css";

// Opens the support contact page in the system's browser; disabled, with a tooltip saying why,
// when the build named no support address.
export function SupportButton({ label, notConfigured }: { label: string; notConfigured: string }) {
  if (!kSupportAddress) {
    return (
      <span className="manual-support-wrap" title={notConfigured}>
        <button type="button" className="page-button" disabled aria-describedby="manual-support-reason">
          {label}
        </button>
        <span id="manual-support-reason" hidden>
          {notConfigured}
        </span>
      </span>
    );
  }
  return (
    <button type="button" className="page-button" onClick={() => void openExternal(kSupportAddress)}>
      {label}
    </button>
  );
}
