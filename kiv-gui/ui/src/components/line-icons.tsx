// Small line icons drawn with the current text colour, 16 units on a side unless sized.
import type { ReactNode, SVGProps } from "react";

export type IconProps = SVGProps<SVGSVGElement> & { size?: number };

/** The frame every line icon is drawn in: a 24-unit view box, stroked, not filled. */
export function LineIcon({ size = 16, children, ...rest }: IconProps & { children: ReactNode }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      {...rest}
    >
      {children}
    </svg>
  );
}

export const FileIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z" />
    <path d="M14 3v5h5" />
  </LineIcon>
);

export const FolderIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
  </LineIcon>
);

export const EraserIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M4 7h16" />
    <path d="M9 7V4h6v3" />
    <path d="M6 7l1 13h10l1-13" />
  </LineIcon>
);

export const PlayIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M7 4.5v15l12-7.5z" fill="currentColor" />
  </LineIcon>
);

export const SpinnerIcon = ({ className = "", ...p }: IconProps) => (
  <LineIcon className={"animate-spin " + className} {...p}>
    <path d="M21 12a9 9 0 1 1-6.2-8.56" />
  </LineIcon>
);

export const CrossIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M6 6l12 12M18 6L6 18" />
  </LineIcon>
);

export const SearchIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <circle cx="11" cy="11" r="6.5" />
    <path d="M20 20l-4.2-4.2" />
  </LineIcon>
);

export const DownloadIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M12 4v11" />
    <path d="M7 10l5 5 5-5" />
    <path d="M5 20h14" />
  </LineIcon>
);

export const PictureIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <rect x="3" y="4" width="18" height="16" rx="2" />
    <circle cx="9" cy="9.5" r="1.8" />
    <path d="M21 16l-5-5-9 9" />
  </LineIcon>
);

export const ArrowRightIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M5 12h14" />
    <path d="M13 6l6 6-6 6" />
  </LineIcon>
);

// A wheel of eight teeth (tips at radius 10, the rim between them at 7.2) around a hole.
export const GearIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M10.32 5L10.52 2.11L13.48 2.11L13.68 5A7.2 7.2 0 0 1 15.76 5.86L17.95 3.96L20.04 6.05L18.14 8.24A7.2 7.2 0 0 1 19 10.32L21.89 10.52L21.89 13.48L19 13.68A7.2 7.2 0 0 1 18.14 15.76L20.04 17.95L17.95 20.04L15.76 18.14A7.2 7.2 0 0 1 13.68 19L13.48 21.89L10.52 21.89L10.32 19A7.2 7.2 0 0 1 8.24 18.14L6.05 20.04L3.96 17.95L5.86 15.76A7.2 7.2 0 0 1 5 13.68L2.11 13.48L2.11 10.52L5 10.32A7.2 7.2 0 0 1 5.86 8.24L3.96 6.05L6.05 3.96L8.24 5.86A7.2 7.2 0 0 1 10.32 5Z" />
    <circle cx="12" cy="12" r="3" />
  </LineIcon>
);

export const EyeIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z" />
    <circle cx="12" cy="12" r="3" />
  </LineIcon>
);

export const CopyIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <rect x="8" y="8" width="12" height="12" rx="2" />
    <path d="M16 8V5.5A1.5 1.5 0 0 0 14.5 4h-9A1.5 1.5 0 0 0 4 5.5v9A1.5 1.5 0 0 0 5.5 16H8" />
  </LineIcon>
);

export const PinIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M12 21s-7-6.2-7-11.5a7 7 0 0 1 14 0C19 14.8 12 21 12 21z" />
    <circle cx="12" cy="9.5" r="2.5" />
  </LineIcon>
);

export const BinIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M4 7h16M10 11v6M14 11v6M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12M9 7V4h6v3" />
  </LineIcon>
);
