// The status line at the bottom of the window.
export function StatusBar({ text }: { text: string }) {
  return (
    <div className="status-bar" role="status" title={text}>
      {` ${text}`}
    </div>
  );
}
