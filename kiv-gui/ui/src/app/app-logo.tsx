// The product's logo: a photo frame with a sunset over mountains on a blue-to-cyan tile.
import { useId } from "react";

export function AppLogo({ size = 32 }: { size?: number }) {
  const id = useId().replace(/:/g, "");
  const tile = `${id}-tile`;
  const shine = `${id}-shine`;
  const sky = `${id}-sky`;
  const range = `${id}-range`;
  const clip = `${id}-clip`;
  return (
    <svg width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" data-testid="app-logo">
      <defs>
        <linearGradient id={tile} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#4f46e5" />
          <stop offset="0.55" stopColor="#2563eb" />
          <stop offset="1" stopColor="#06b6d4" />
        </linearGradient>
        <linearGradient id={shine} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#fff" stopOpacity="0.35" />
          <stop offset="0.5" stopColor="#fff" stopOpacity="0" />
        </linearGradient>
        <linearGradient id={sky} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#fde68a" />
          <stop offset="0.45" stopColor="#fb923c" />
          <stop offset="1" stopColor="#db2777" />
        </linearGradient>
        <linearGradient id={range} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#7c3aed" stopOpacity="0.85" />
          <stop offset="1" stopColor="#312e81" stopOpacity="0.95" />
        </linearGradient>
        <clipPath id={clip}>
          <rect x="6.5" y="9" width="19" height="14" rx="1.5" />
        </clipPath>
      </defs>
      <rect width="32" height="32" rx="8" fill={`url(#${tile})`} />
      <rect width="32" height="14" rx="8" fill={`url(#${shine})`} />
      <rect x="5.5" y="8" width="21" height="16" rx="2.5" fill="#fff" />
      <g clipPath={`url(#${clip})`}>
        <rect x="6.5" y="9" width="19" height="14" fill={`url(#${sky})`} />
        <circle cx="20" cy="15" r="3" fill="#fef3c7" opacity="0.5" />
        <circle cx="20" cy="15" r="1.7" fill="#fffbeb" />
        <polygon points="6.5,23 10,16 14,20 18,14 22,19 25.5,17 25.5,23" fill={`url(#${range})`} />
        <polygon points="6.5,23 12,18 16,22 21,19 25.5,22.5 25.5,23" fill="#1e1b4b" />
        <polygon points="12,18 10.9,19 13,19" fill="#fff" opacity="0.9" />
        <polygon points="21,19 20,19.6 21.9,19.55" fill="#fff" opacity="0.7" />
      </g>
      <path d="M3.5 4 Q3.5 5.7 5.2 5.7 Q3.5 5.7 3.5 7.4 Q3.5 5.7 1.8 5.7 Q3.5 5.7 3.5 4 Z" fill="#fff" opacity="0.95" />
      <circle cx="28.5" cy="27" r="0.7" fill="#fff" opacity="0.8" />
    </svg>
  );
}
