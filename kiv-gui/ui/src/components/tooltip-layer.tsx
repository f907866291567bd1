// The window's tooltips, drawn by the page: the `title` of the element under the pointer, shown
// after a short rest, whole inside the window (tooltip-placement.ts), and gone the moment the
// pointer leaves that element, the element goes or loses its title, or the user clicks, types or
// scrolls. The host shows none of the web view's own, which could reach past the window's edge
// and stay behind, empty, when the element under them went.
import { useEffect } from "react";
import { placeTooltip, tooltipDelayMs, tooltipMargin, tooltipMaxWidth } from "./tooltip-placement";

const boxClass =
  "pointer-events-none fixed z-[1000] rounded-md bg-zinc-800 px-2 py-1 text-[11px] leading-snug whitespace-pre-line text-white shadow-lg [overflow-wrap:anywhere] dark:bg-zinc-700";

/** The element whose title names what is under the pointer: the nearest one with a title. */
function titled(target: EventTarget | null): Element | null {
  return target instanceof Element ? target.closest("[title]") : null;
}

function titleText(el: Element): string | null {
  const text = el.getAttribute("title");
  return text !== null && text.trim() !== "" ? text : null;
}

/** Starts the tooltips of a document; answers the function that stops them. */
export function installTooltips(doc: Document): () => void {
  const view = doc.defaultView;
  if (!view) return () => {};
  let anchor: Element | null = null;
  let pointerX = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let box: HTMLDivElement | null = null;

  // While an element is named: its removal or a change of its title ends or redraws the tooltip.
  const watch = new MutationObserver(() => {
    if (!anchor) return;
    if (!anchor.isConnected || titleText(anchor) === null) hide();
    else if (box && box.textContent !== titleText(anchor)) show();
  });

  const hide = () => {
    clearTimeout(timer);
    timer = undefined;
    anchor = null;
    box?.remove();
    box = null;
    watch.disconnect();
  };

  const show = () => {
    timer = undefined;
    const text = anchor && anchor.isConnected ? titleText(anchor) : null;
    const rect = anchor?.getBoundingClientRect();
    if (!anchor || text === null || !rect || (rect.width === 0 && rect.height === 0)) {
      hide();
      return;
    }
    const width = doc.documentElement.clientWidth;
    const height = doc.documentElement.clientHeight;
    if (!box) {
      box = doc.createElement("div");
      box.className = boxClass;
      box.setAttribute("role", "tooltip");
      box.dataset.testid = "tooltip";
      doc.body.append(box);
    }
    box.textContent = text;
    box.style.maxWidth = `${Math.max(0, Math.min(tooltipMaxWidth, width - 2 * tooltipMargin))}px`;
    const size = box.getBoundingClientRect();
    const at = placeTooltip(pointerX, rect, { w: size.width, h: size.height }, { width, height });
    box.style.left = `${at.x}px`;
    box.style.top = `${at.y}px`;
  };

  const onOver = (e: PointerEvent) => {
    if (e.pointerType === "touch") return;
    pointerX = e.clientX;
    const next = titled(e.target);
    if (next === anchor) return;
    hide();
    if (!next || titleText(next) === null) return;
    anchor = next;
    watch.observe(doc.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["title"] });
    timer = setTimeout(show, tooltipDelayMs);
  };
  const onMove = (e: PointerEvent) => {
    if (timer !== undefined) pointerX = e.clientX;
  };
  const onOut = (e: PointerEvent) => {
    if (!anchor) return;
    const to = e.relatedTarget;
    if (to instanceof Node && anchor.contains(to)) return;
    hide();
  };

  const listeners: [EventTarget, string, EventListener][] = [
    [doc, "pointerover", onOver as EventListener],
    [doc, "pointermove", onMove as EventListener],
    [doc, "pointerout", onOut as EventListener],
    [doc, "pointerdown", hide],
    [doc, "keydown", hide],
    [doc, "wheel", hide],
    [doc, "scroll", hide],
    [view, "blur", hide],
    [view, "resize", hide],
  ];
  for (const [target, type, listener] of listeners) target.addEventListener(type, listener, { capture: true, passive: true });
  return () => {
    hide();
    for (const [target, type, listener] of listeners) target.removeEventListener(type, listener, { capture: true });
  };
}

/** Draws the tooltips of the page for as long as it is mounted. */
export function TooltipLayer() {
  useEffect(() => installTooltips(document), []);
  return null;
}
