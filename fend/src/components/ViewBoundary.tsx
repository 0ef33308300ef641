import { Component, type ErrorInfo, type ReactNode } from "react";
import { useTranslation } from "../i18n";
import "./ViewBoundary.css";

interface ViewBoundaryProps {
  // Dictionary key of the view's name, shown in the fault message ("labels.saved").
  view: string;
  // A change of this value (another route, another tab) clears a fault shown before it.
  resetKey?: unknown;
  children: ReactNode;
}

interface ViewBoundaryState {
  error: Error | null;
  resetKey: unknown;
}

// Keeps a fault while drawing one view inside that view: the view says what failed and offers to
// draw it again, while the header, the other panels and the status line keep working.
export class ViewBoundary extends Component<ViewBoundaryProps, ViewBoundaryState> {
  state: ViewBoundaryState = { error: null, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<ViewBoundaryState> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  static getDerivedStateFromProps(props: ViewBoundaryProps, state: ViewBoundaryState): Partial<ViewBoundaryState> | null {
    if (Object.is(props.resetKey, state.resetKey)) return null;
    return { error: null, resetKey: props.resetKey };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(`View ${this.props.view} failed:`, error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    return <ViewFault view={this.props.view} message={error.message} onRetry={() => this.setState({ error: null })} />;
  }
}

function ViewFault({ view, message, onRetry }: { view: string; message: string; onRetry: () => void }) {
  const { t } = useTranslation();
  const text = t("pages.viewFailed").replace("{view}", t(view)).replace("{message}", message);
  return (
    <div className="view-fault" role="alert">
      <p className="view-fault__text">{text}</p>
      <button type="button" className="mybutton view-fault__retry" onClick={onRetry}>
        {t("pages.tryAgain")}
      </button>
    </div>
  );
}
