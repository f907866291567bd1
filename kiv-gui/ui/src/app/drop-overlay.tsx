// Shown while files are dragged over the window; it lets the pointer events through.
export function DropOverlay() {
  return (
    <div
      className="pointer-events-none fixed inset-0 flex items-center justify-center bg-brand-500/10 backdrop-blur-sm"
      data-testid="drop-overlay"
    >
      <div className="rounded-2xl border-2 border-dashed border-brand-500 bg-app-surface/90 px-10 py-8 text-center shadow-xl">
        <div className="mb-2 text-4xl">📥</div>
        <div className="text-[16px] font-semibold text-app-text">여기에 놓으세요</div>
        <div className="mt-1 text-[12px] text-app-text-muted">파일이나 폴더 모두 가능 · 폴더는 자동으로 재귀 스캔</div>
      </div>
    </div>
  );
}
