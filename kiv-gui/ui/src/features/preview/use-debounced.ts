// A value that follows another once it has stayed unchanged for a delay.
import { useEffect, useState } from "react";

/** Equal to `value` at first; takes its newest state after `delayMs` without a change. */
export function useDebounced<T>(value: T, delayMs = 250): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), delayMs);
    return () => clearTimeout(timer);
  }, [value, delayMs]);
  return settled;
}
