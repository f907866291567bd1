// The footer's output-folder button: the explicit folder (solid frame, with a button that goes
// back to the automatic one), the automatic folder (dashed frame, "자동" badge), or a prompt.
import { CrossIcon, FolderIcon } from "../components/line-icons";
import { shortFolderText } from "./output-dir";

export interface OutputDirButtonProps {
  outputDir: string | null;
  autoOutputDir: string | null;
  onClick: () => void;
  onClear: () => void;
}

export function OutputDirButton({ outputDir, autoOutputDir, onClick, onClear }: OutputDirButtonProps) {
  const folder = outputDir || autoOutputDir;
  const title = outputDir
    ? `출력: ${outputDir}\n(클릭해서 변경)`
    : autoOutputDir
      ? `자동 출력 폴더: ${autoOutputDir}\n변환 시 자동 생성됩니다. 클릭해서 직접 지정.`
      : "출력 폴더 선택 (파일 추가 시 자동 결정)";
  return (
    <div className="flex min-w-0 items-center gap-1">
      <button
        type="button"
        onClick={onClick}
        title={title}
        data-testid="output-dir"
        className={
          "flex max-w-[420px] min-w-0 items-center gap-2 rounded-md px-2.5 py-1 text-[12px] text-app-text hover:bg-zinc-100 dark:hover:bg-zinc-800 " +
          (outputDir ? "border border-brand-500" : "border border-dashed border-zinc-400 dark:border-zinc-600")
        }
      >
        <FolderIcon size={14} className="shrink-0 opacity-70" />
        <span className="truncate font-mono text-[11px]">{folder ? shortFolderText(folder) : "출력 폴더 선택"}</span>
        {!outputDir && autoOutputDir && (
          <span className="shrink-0 rounded bg-zinc-200 px-1 text-[10px] font-semibold text-app-text-muted dark:bg-zinc-700">
            자동
          </span>
        )}
      </button>
      {outputDir && (
        <button
          type="button"
          onClick={onClear}
          title="출력 폴더 지정 해제 (자동 모드로 복귀)"
          aria-label="출력 폴더 지정 해제 (자동 모드로 복귀)"
          className="flex h-6 w-6 items-center justify-center rounded-md text-app-text-muted hover:bg-zinc-100 hover:text-app-text dark:hover:bg-zinc-800"
        >
          <CrossIcon size={12} />
        </button>
      )}
    </div>
  );
}
