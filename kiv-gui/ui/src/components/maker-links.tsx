// The maker's web site and e-mail address as two links; a click hands the address to the given
// opener instead of following the link in the page.
import type { MouseEvent } from "react";
import { LineIcon } from "./line-icons";

export const makerSite = "https://quellorn.example";
export const makerEmail = "support@quellorn.example";
export const makerName = "QUELLORN (퀠로른)";

const siteDomain = makerSite.replace(/^https?:\/\//, "");

const GlobeIcon = () => (
  <LineIcon size={14}>
    <circle cx="12" cy="12" r="10" />
    <path d="M2 12h20" />
    <path d="M12 2a15 15 0 0 1 0 20a15 15 0 0 1 0-20z" />
  </LineIcon>
);

const EnvelopeIcon = () => (
  <LineIcon size={14}>
    <rect x="2" y="4" width="20" height="16" rx="2" />
    <path d="m22 7-10 6L2 7" />
  </LineIcon>
);

export function MakerLinks({ open, className = "" }: { open: (url: string) => void; className?: string }) {
  const follow = (url: string) => (e: MouseEvent) => {
    e.preventDefault();
    open(url);
  };
  const link = "inline-flex items-center gap-1.5 text-brand-600 hover:underline dark:text-brand-400";
  return (
    <div className={`flex flex-wrap items-center gap-x-4 gap-y-1 ${className}`}>
      <a href={makerSite} onClick={follow(makerSite)} className={link}>
        <GlobeIcon />
        {siteDomain}
      </a>
      <a href={`mailto:${makerEmail}`} onClick={follow(`mailto:${makerEmail}`)} className={link}>
        <EnvelopeIcon />
        {makerEmail}
      </a>
    </div>
  );
}
