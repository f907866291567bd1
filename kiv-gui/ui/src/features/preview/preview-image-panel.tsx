// One picture of the preview on a checkerboard, shown at its own size or scaled down to fit.

export interface PreviewImagePanelProps {
  label: string;
  src: string | null;
  /** The picture is on the way (the result's header then shows "처리 중"). */
  loading?: boolean;
  /** The backend's text when it refused the picture; shown in place of the image. */
  error?: string | null;
}

const checkerboard = {
  backgroundImage: "conic-gradient(var(--checker) 25%, transparent 0 50%, var(--checker) 0 75%, transparent 0)",
  backgroundSize: "16px 16px",
};

export function PreviewImagePanel({ label, src, loading = false, error = null }: PreviewImagePanelProps) {
  return (
    <div
      className="flex min-h-0 min-w-0 flex-col overflow-hidden rounded-xl border border-app-border bg-app-surface shadow-sm"
      data-testid={`preview-panel-${label}`}
    >
      <div className="flex items-center gap-2 border-b border-app-border px-3 py-1.5 text-[12px] font-semibold text-app-text-muted">
        <span>{label}</span>
        {loading && label === "결과" && (
          <span className="flex items-center gap-1.5 font-normal" data-testid="preview-loading">
            <span className="h-3 w-3 animate-spin rounded-full border-2 border-brand-500 border-t-transparent" />
            처리 중
          </span>
        )}
      </div>
      <div
        className="flex min-h-0 flex-1 items-center justify-center p-3 [--checker:#e2e8f0] dark:[--checker:#18181b]"
        style={checkerboard}
      >
        {error ? (
          <div
            className="max-w-full rounded-md bg-app-surface/90 px-3 py-2 text-center text-[12px] break-words text-red-600 shadow dark:text-red-400"
            role="alert"
            data-testid="preview-error"
          >
            {error}
          </div>
        ) : src ? (
          <img
            src={src}
            alt={label}
            className="max-h-full max-w-full object-contain shadow-lg ring-1 ring-black/10"
            draggable={false}
          />
        ) : (
          // Pulses while the picture is on the way; a refused one leaves it standing still.
          <div
            className={"h-32 w-32 rounded-lg bg-zinc-300/60 dark:bg-zinc-700/60" + (loading ? " animate-pulse" : "")}
            data-role="picture-placeholder"
          />
        )}
      </div>
    </div>
  );
}
