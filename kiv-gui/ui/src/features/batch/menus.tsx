// The file row's menu and the list area's menu.
import type { FileInfo, FileStatus } from "../../lib/types";
import type { MenuItem } from "../../components/context-menu";
import { BinIcon, CopyIcon, CrossIcon, EyeIcon, FileIcon, FolderIcon, PinIcon, PlayIcon } from "../../components/line-icons";

/** Writes text to the web view's clipboard; without one, or when refused, nothing happens. */
export function copyText(text: string): void {
  try {
    navigator.clipboard?.writeText(text).catch(() => {});
  } catch {
    // No clipboard.
  }
}

export interface FileMenuInput {
  file: FileInfo;
  status: FileStatus;
  outputPath: string | undefined;
  convertOne: (path: string) => void;
  select: (path: string) => void;
  reveal: (path: string) => Promise<unknown>;
  remove: (path: string) => void;
}

export function fileMenuItems({ file, status, outputPath, convertOne, select, reveal, remove }: FileMenuInput): MenuItem[] {
  const items: MenuItem[] = [
    { label: "이 파일만 변환", icon: <PlayIcon />, disabled: status === "running", onClick: () => convertOne(file.path) },
    { label: "미리보기에 선택", icon: <EyeIcon />, onClick: () => select(file.path) },
  ];
  if (outputPath) {
    items.push(
      "divider",
      {
        label: "결과 파일 탐색기에서 보기",
        icon: <FolderIcon />,
        onClick: () => {
          reveal(outputPath).catch((err: unknown) => console.error("[Corvela] reveal failed", outputPath, err));
        },
      },
      { label: "결과 경로 복사", icon: <CopyIcon />, onClick: () => copyText(outputPath) },
    );
  }
  items.push(
    "divider",
    { label: "원본 탐색기에서 보기", icon: <PinIcon />, onClick: () => void reveal(file.path).catch(() => {}) },
    { label: "원본 경로 복사", icon: <CopyIcon />, onClick: () => copyText(file.path) },
    "divider",
    { label: "목록에서 제거", icon: <CrossIcon />, shortcut: "Del", danger: true, onClick: () => remove(file.path) },
  );
  return items;
}

export interface ListMenuInput {
  fileCount: number;
  running: boolean;
  pickFiles: () => void;
  pickFolder: () => void;
  runBatch: () => void;
  clear: () => void;
}

export function listMenuItems({ fileCount, running, pickFiles, pickFolder, runBatch, clear }: ListMenuInput): MenuItem[] {
  return [
    { label: "파일 추가...", icon: <FileIcon />, shortcut: "Ctrl+O", onClick: pickFiles },
    { label: "폴더 추가...", icon: <FolderIcon />, shortcut: "Ctrl+Shift+O", onClick: pickFolder },
    "divider",
    {
      label: `${fileCount}장 변환`,
      icon: <PlayIcon />,
      shortcut: "Enter",
      disabled: fileCount === 0 || running,
      onClick: runBatch,
    },
    "divider",
    { label: "목록 비우기", icon: <BinIcon />, shortcut: "Ctrl+L", danger: true, disabled: fileCount === 0, onClick: clear },
  ];
}
