import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { ResolvedTheme, ThemeChoice } from "../../native/types";

export const THEME_KEY = "pv-theme";
const DARK_QUERY = "(prefers-color-scheme: dark)";

export function readThemeChoice(storage: () => Storage | undefined = () => window.localStorage): ThemeChoice {
  try {
    const v = storage()?.getItem(THEME_KEY);
    return v === "light" || v === "dark" || v === "system" ? v : "system";
  } catch {
    return "system";
  }
}

export function systemPrefersDark(): boolean {
  try {
    return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

export function resolveTheme(choice: ThemeChoice, prefersDark: boolean): ResolvedTheme {
  if (choice === "system") return prefersDark ? "dark" : "light";
  return choice;
}

export function nextToggle(choice: ThemeChoice): ThemeChoice {
  return choice === "dark" ? "light" : "dark";
}

export function useTheme() {
  const [theme, setChoice] = useState<ThemeChoice>(() => readThemeChoice());
  const [prefersDark, setPrefersDark] = useState<boolean>(() => systemPrefersDark());
  const resolvedTheme = resolveTheme(theme, prefersDark);
  const current = useRef(theme);
  current.current = theme;

  // Written before paint so the first frame already has the right colours.
  useLayoutEffect(() => {
    document.documentElement.setAttribute("data-theme", resolvedTheme);
  }, [resolvedTheme]);

  useEffect(() => {
    if (theme !== "system" || typeof window.matchMedia !== "function") return;
    let mq: MediaQueryList;
    try {
      mq = window.matchMedia(DARK_QUERY);
    } catch {
      return;
    }
    const onChange = () => setPrefersDark(mq.matches);
    onChange();
    mq.addEventListener("change", onChange);
    return () => mq.removeEventListener("change", onChange);
  }, [theme]);

  const setTheme = useCallback((choice: ThemeChoice) => {
    try {
      window.localStorage.setItem(THEME_KEY, choice);
    } catch {
      // Storage can be unavailable; the choice still holds for this page.
    }
    current.current = choice;
    setChoice(choice);
  }, []);

  const toggleTheme = useCallback(() => setTheme(nextToggle(current.current)), [setTheme]);

  return { theme, resolvedTheme, setTheme, toggleTheme };
}
