// One listed file: its thumbnail (asked for once the row first comes near view), status badge,
// name, dimensions and size, its result or error, and the buttons shown while the pointer is over
// it.
import { memo, useCallback, useEffect, useRef, useState, useSyncExternalStore, type MouseEvent } from "react";
import { fileStatusBadge, formatBytes, savingsPercent } from "../../lib/format";
import type { FileInfo, FileStatus } from "../../lib/types";
import { CrossIcon, FolderIcon, PlayIcon } from "../../components/line-icons";
import type { FileResult } from "./file-list-state";
import type { ThumbnailState, ThumbnailStore } from "./thumbnail-store";
import { watchIntersection } from "./view-watch";

export interface FileRowProps {
  file: FileInfo;
  status: FileStatus;
  result: FileResult | undefined;
  selected: boolean;
  /** The list's thumbnails, which outlive the rows that scroll out of view. */
  thumbnails: ThumbnailStore;
  /** The row's callbacks take its path, so the list hands every row the same functions. */
  onSelect: (path: string) => void;
  onRemove: (path: string) => void;
  onReveal?: (outputPath: string) => void;
  onConvertOne?: (path: string) => void;
  onContextMenu?: (path: string, x: number, y: number) => void;
}

/** The path's thumbnail state, drawn again whenever it changes. */
function useThumbnail(thumbnails: ThumbnailStore, path: string): ThumbnailState {
  const subscribe = useCallback((changed: () => void) => thumbnails.subscribe(path, changed), [thumbnails, path]);
  return useSyncExternalStore(subscribe, () => thumbnails.get(path));
}

// Until the path has been seen, the row watches for coming within 200 px of the window's
// viewport; the first report that it does marks the path seen, for good.
function useSeen(ref: React.RefObject<HTMLElement | null>, thumbnails: ThumbnailStore, path: string, seen: boolean) {
  useEffect(() => {
    const el = ref.current;
    if (seen || !el) return;
    const unwatch = watchIntersection(el, "200px", (near) => {
      if (!near) return;
      unwatch();
      thumbnails.see(path);
    });
    return unwatch;
  }, [ref, thumbnails, path, seen]);
}

// On screen: the row intersects the window's viewport (the row area's scrolling clips it).
// Watched only while `watch` holds, so a resting list watches nothing.
function useOnScreen(ref: React.RefObject<HTMLElement | null>, watch: boolean): boolean {
  const [onScreen, setOnScreen] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (!watch || !el) return;
    return watchIntersection(el, "0px", setOnScreen);
  }, [ref, watch]);
  return watch && onScreen;
}

const stop = (handler: () => void) => (e: MouseEvent) => {
  e.stopPropagation();
  handler();
};

// Drawn again only when one of its properties changes: the callbacks are the list's own, the same
// functions for every row.
export const FileRow = memo(function FileRow(props: FileRowProps) {
  const { file, status, result, selected, onSelect, onRemove, onReveal, onConvertOne, onContextMenu } = props;
  const ref = useRef<HTMLDivElement>(null);
  const { seen, thumb, loading } = useThumbnail(props.thumbnails, file.path);
  useSeen(ref, props.thumbnails, file.path, seen);
  // The placeholder pulses only while its thumbnail is on the way and the row can be seen.
  const pulsing = useOnScreen(ref, loading && !thumb);
  const badge = fileStatusBadge(status);
  const dims = file.width && file.height ? `${file.width}×${file.height}` : "…";
  const outputPath = result?.output_path;
  const saved = result?.output_bytes !== undefined ? file.size_bytes - result.output_bytes : 0;

  return (
    <div
      ref={ref}
      role="listitem"
      data-path={file.path}
      data-selected={selected || undefined}
      className={
        "group relative flex cursor-default items-center gap-3 rounded-lg px-2 py-2 select-none " +
        (selected ? "bg-brand-500/10 ring-1 ring-brand-500/50" : "hover:bg-zinc-100 dark:hover:bg-zinc-800/60")
      }
      onClick={() => onSelect(file.path)}
      onDoubleClick={() => {
        if (outputPath && onReveal) onReveal(outputPath);
      }}
      onContextMenu={
        onContextMenu
          ? (e) => {
              e.preventDefault();
              e.stopPropagation();
              onSelect(file.path);
              onContextMenu(file.path, e.clientX, e.clientY);
            }
          : undefined
      }
    >
      <div className="relative h-12 w-12 shrink-0">
        {thumb ? (
          <img src={thumb} alt="" className="h-12 w-12 rounded-md object-cover" draggable={false} />
        ) : (
          <div
            className={"h-12 w-12 rounded-md bg-zinc-200 dark:bg-zinc-800" + (pulsing ? " animate-pulse" : "")}
            data-role="thumb-placeholder"
          />
        )}
        {status !== "idle" && (
          <span
            className={
              "absolute -right-1.5 -bottom-1.5 flex h-5 w-5 items-center justify-center rounded-full text-[11px] font-bold " +
              badge.cls
            }
            title={badge.label}
            data-status={status}
          >
            {badge.icon}
          </span>
        )}
      </div>
      <div className="min-w-0 flex-1">
        <div className="truncate text-[13px] font-medium text-app-text">{file.name}</div>
        <div className="text-[11px] text-app-text-muted" data-role="dims">
          {dims} · {formatBytes(file.size_bytes)}
        </div>
        {result?.output_bytes !== undefined && (
          <div className="text-[11px] text-emerald-600 dark:text-emerald-400" data-role="result">
            → {formatBytes(result.output_bytes)}
            {saved > 0 && ` (${savingsPercent(file.size_bytes, result.output_bytes)}%↓)`}
          </div>
        )}
        {result?.error && (
          <div className="truncate text-[11px] text-red-600 dark:text-red-400" title={result.error} data-role="error">
            {result.error}
          </div>
        )}
      </div>
      <div className="absolute top-1/2 right-1.5 hidden -translate-y-1/2 flex-col gap-0.5 group-hover:flex">
        {onConvertOne && status !== "running" && (
          <RowButton title="이 파일만 변환" onClick={stop(() => onConvertOne(file.path))}>
            <PlayIcon size={11} />
          </RowButton>
        )}
        {outputPath && onReveal && (
          <RowButton title="탐색기에서 결과 파일 보기" onClick={stop(() => onReveal(outputPath))}>
            <FolderIcon size={11} />
          </RowButton>
        )}
        <RowButton title="목록에서 제거" onClick={stop(() => onRemove(file.path))}>
          <CrossIcon size={11} />
        </RowButton>
      </div>
    </div>
  );
});

function RowButton(props: { title: string; onClick: (e: MouseEvent) => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      title={props.title}
      aria-label={props.title}
      onClick={props.onClick}
      onDoubleClick={(e) => e.stopPropagation()}
      className="flex h-5 w-5 items-center justify-center rounded border border-app-border bg-app-surface text-app-text-muted shadow-sm hover:text-app-text"
    >
      {props.children}
    </button>
  );
}
