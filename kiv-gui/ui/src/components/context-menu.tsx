// The right-click menu: drawn at the pointer, moved to stay inside the window, closed by a press
// outside, Escape, the wheel or an item's action.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { placeMenu } from "./menu-placement";

export interface MenuAction {
  label: string;
  icon?: ReactNode;
  shortcut?: string;
  disabled?: boolean;
  danger?: boolean;
  onClick: () => void;
}

export type MenuItem = "divider" | MenuAction;

export interface OpenMenu {
  x: number;
  y: number;
  items: MenuItem[];
}

/** The window's one open menu. */
export function useContextMenuState() {
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const openMenu = useCallback((x: number, y: number, items: MenuItem[]) => setMenu({ x, y, items }), []);
  const closeMenu = useCallback(() => setMenu(null), []);
  return { menu, openMenu, closeMenu };
}

export interface ContextMenuProps {
  x: number;
  y: number;
  items: MenuItem[];
  onClose: () => void;
}

export function ContextMenu({ x, y, items, onClose }: ContextMenuProps) {
  const box = useRef<HTMLDivElement>(null);
  const [placed, setPlaced] = useState<{ x: number; y: number } | null>(null);

  // Measure first (drawn invisible at the point), then move inside the window and fade in.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    setPlaced(placeMenu({ x, y }, { w: rect.width, h: rect.height }, { width: window.innerWidth, height: window.innerHeight }));
    return () => setPlaced(null);
  }, [x, y, items]);

  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (box.current && e.target instanceof Node && box.current.contains(e.target)) return;
      close.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") close.current();
    };
    const onWheel = () => close.current();
    window.addEventListener("mousedown", onPress, true);
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("wheel", onWheel, { capture: true, passive: true });
    return () => {
      window.removeEventListener("mousedown", onPress, true);
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("wheel", onWheel, true);
    };
  }, []);

  const at = placed ?? { x, y };
  return (
    <div
      ref={box}
      role="menu"
      data-testid="context-menu"
      className={`fixed z-[200] min-w-[200px] rounded-lg border border-app-border bg-app-surface py-1 text-sm text-app-text shadow-2xl transition-opacity duration-75 ${
        placed ? "opacity-100" : "opacity-0"
      }`}
      style={{ left: at.x, top: at.y }}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
      onClick={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
    >
      {items.map((item, i) =>
        item === "divider" ? (
          <div key={i} role="separator" className="my-1 h-px bg-app-border" />
        ) : (
          <button
            key={i}
            type="button"
            role="menuitem"
            aria-disabled={item.disabled || undefined}
            className={`flex w-full items-center gap-2 px-3 py-1.5 text-left ${
              item.disabled
                ? "cursor-not-allowed text-zinc-400 dark:text-zinc-600"
                : item.danger
                  ? "text-red-600 hover:bg-red-500/10 dark:text-red-400"
                  : "hover:bg-zinc-100 dark:hover:bg-zinc-800"
            }`}
            onClick={() => {
              if (item.disabled) return;
              item.onClick();
              onClose();
            }}
          >
            <span className="flex h-4 w-4 shrink-0 items-center justify-center opacity-60">{item.icon}</span>
            <span className="min-w-0 flex-1 truncate">{item.label}</span>
            {item.shortcut && <span className="ml-4 font-mono text-[10px] text-app-text-muted">{item.shortcut}</span>}
          </button>
        ),
      )}
    </div>
  );
}
