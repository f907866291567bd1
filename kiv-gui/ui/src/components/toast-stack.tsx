// Short notices: each one leaves by itself after 4500 ms, or at once when clicked.
import { useCallback, useEffect, useRef, useState } from "react";

/** The kind of a notice; it picks the colours. */
export type ToastKind = "success" | "error";

export interface Toast {
  id: number;
  kind: ToastKind;
  message: string;
  sub?: string;
}

export const toastLifetimeMs = 4500;

export type PushToast = (kind: ToastKind, message: string, sub?: string) => void;

/** The window's notice list; ids count up from 1 for the window's whole life. */
export function useToasts(): { toasts: Toast[]; pushToast: PushToast; dismissToast: (id: number) => void } {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const lastId = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const dismissToast = useCallback((id: number) => {
    setToasts((list) => list.filter((t) => t.id !== id));
  }, []);

  const pushToast = useCallback<PushToast>(
    (kind, message, sub) => {
      const id = ++lastId.current;
      setToasts((list) => [...list, sub === undefined ? { id, kind, message } : { id, kind, message, sub }]);
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        dismissToast(id);
      }, toastLifetimeMs);
      timers.current.add(timer);
    },
    [dismissToast],
  );

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  return { toasts, pushToast, dismissToast };
}

const kindClasses: Record<string, string> = {
  success: "border-emerald-500/40 bg-emerald-50/95 text-emerald-900 dark:bg-emerald-950/95 dark:text-emerald-100",
  error: "border-red-500/40 bg-red-50/95 text-red-900 dark:bg-red-950/95 dark:text-red-100",
};
const neutralClasses = "border-app-border bg-app-surface/95 text-app-text";

// No backdrop blur: the desktop web view drew a toast with a backdrop filter not at all (seen in
// the real window's snapshot). Without the blur, what lies below would show through the text, so
// the background is nearly opaque.
/** The notices as a column in the bottom-right corner, newest at the bottom. */
export function ToastStack({ toasts, onDismiss }: { toasts: Toast[]; onDismiss: (id: number) => void }) {
  return (
    <div className="pointer-events-none fixed right-5 bottom-20 z-[80] flex flex-col gap-2" data-testid="toast-stack">
      {toasts.map((t) => (
        <div
          key={t.id}
          role="status"
          data-kind={t.kind}
          onClick={() => onDismiss(t.id)}
          className={`pointer-events-auto min-w-60 max-w-sm cursor-pointer rounded-lg border px-4 py-2.5 shadow-lg ${
            kindClasses[t.kind] ?? neutralClasses
          }`}
        >
          <div className="text-sm font-medium">{t.message}</div>
          {t.sub !== undefined && <div className="mt-0.5 text-xs opacity-70">{t.sub}</div>}
        </div>
      ))}
    </div>
  );
}
