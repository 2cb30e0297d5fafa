import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { randomId } from "../../lib/format";

export type ToastType = "success" | "error" | "info";
export interface Toast {
  id: string;
  type: ToastType;
  message: string;
}

export const TOAST_LIFETIME_MS = 3000;

export function useToasts() {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const t of pending.values()) clearTimeout(t);
      pending.clear();
    };
  }, []);

  const dismiss = useCallback((id: string) => {
    const t = timers.current.get(id);
    if (t !== undefined) clearTimeout(t);
    timers.current.delete(id);
    setToasts((list) => list.filter((x) => x.id !== id));
  }, []);

  const show = useCallback(
    (message: string, type: ToastType = "success", lifetime: number = TOAST_LIFETIME_MS) => {
      const id = randomId();
      setToasts((list) => [...list, { id, type, message }]);
      if (lifetime > 0) timers.current.set(id, setTimeout(() => dismiss(id), lifetime));
      return id;
    },
    [dismiss],
  );

  return useMemo(
    () => ({
      toasts,
      show,
      dismiss,
      success: (m: string) => show(m, "success"),
      error: (m: string) => show(m, "error"),
      info: (m: string) => show(m, "info"),
    }),
    [toasts, show, dismiss],
  );
}
