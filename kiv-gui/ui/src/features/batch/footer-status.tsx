// The footer's status line for each phase.
import { progressPercent, savedSizeText, secondsText } from "./batch-texts";
import { SpinnerIcon } from "../../components/line-icons";
import type { BatchPhase } from "./phase";

export interface FooterStatusProps {
  status: BatchPhase;
  totalFiles: number;
  totalSavedBytes: number;
}

export function FooterStatus({ status, totalFiles, totalSavedBytes }: FooterStatusProps) {
  switch (status.kind) {
    case "scanning":
      return (
        <div className="flex items-center text-xs text-app-text-muted" data-testid="footer-status">
          <SpinnerIcon size={14} />
          <span> 스캔 중…</span>
        </div>
      );
    case "running": {
      const p = progressPercent(status.progress);
      return (
        <div className="flex items-center gap-2" data-testid="footer-status">
          <div className="h-2 w-40 overflow-hidden rounded-full bg-zinc-200 dark:bg-zinc-800">
            <div
              className="h-full rounded-full bg-linear-to-r from-brand-500 to-cyan-400 transition-[width] duration-200"
              style={{ width: `${Math.min(100, p)}%` }}
              data-testid="progress-fill"
            />
          </div>
          <span className="font-mono text-xs text-app-text-muted">{p}%</span>
        </div>
      );
    }
    case "done": {
      const { processed, failed, elapsed_ms } = status.report;
      return (
        <div className="flex items-center gap-2 text-xs" data-testid="footer-status">
          <span className="font-medium text-emerald-600 dark:text-emerald-400">✓ {processed}장</span>
          {failed > 0 && <span className="font-medium text-red-600 dark:text-red-400">실패 {failed}</span>}
          <span className="text-app-text-muted">{secondsText(elapsed_ms)}초</span>
        </div>
      );
    }
    default:
      if (totalSavedBytes > 0) {
        return (
          <div className="text-xs font-medium text-emerald-600 dark:text-emerald-400" data-testid="footer-status">
            ↓ {savedSizeText(totalSavedBytes)} 절약됨
          </div>
        );
      }
      return (
        <div className="text-xs text-app-text-muted" data-testid="footer-status">
          {totalFiles > 0 ? `${totalFiles}장 대기` : "파일을 추가하세요"}
        </div>
      );
  }
}
