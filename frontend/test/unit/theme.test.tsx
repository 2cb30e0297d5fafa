import { describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/preact";
import { nextToggle, readThemeChoice, resolveTheme, useTheme } from "../../src/main/hooks/useTheme";

function stubMatchMedia(dark: boolean) {
  const listeners = new Set<() => void>();
  const mq = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  vi.stubGlobal("matchMedia", () => mq);
  return {
    set(v: boolean) {
      dark = v;
      for (const fn of listeners) fn();
    },
  };
}

describe("theme choice", () => {
  it.each([
    ["light", "light"],
    ["dark", "dark"],
    ["system", "system"],
    ["purple", "system"],
    ["Dark", "system"],
    ["", "system"],
    [null, "system"],
  ])("stored %j reads as %s", (stored, want) => {
    if (stored !== null) window.localStorage.setItem("pv-theme", stored);
    expect(readThemeChoice()).toBe(want);
  });

  it("a storage that throws reads as system", () => {
    expect(
      readThemeChoice(() => {
        throw new Error("SecurityError");
      }),
    ).toBe("system");
    expect(readThemeChoice(() => ({ getItem: () => { throw new Error("x"); } }) as unknown as Storage)).toBe("system");
  });

  it.each([
    ["system", true, "dark"],
    ["system", false, "light"],
    ["light", true, "light"],
    ["dark", false, "dark"],
  ] as const)("%s with dark system %s resolves to %s", (choice, dark, want) => expect(resolveTheme(choice, dark)).toBe(want));

  it("toggle: dark becomes light, anything else dark", () => {
    expect(nextToggle("dark")).toBe("light");
    expect(nextToggle("light")).toBe("dark");
    expect(nextToggle("system")).toBe("dark");
  });
});

describe("useTheme", () => {
  let api: ReturnType<typeof useTheme>;
  function Probe() {
    api = useTheme();
    return null;
  }

  it("writes data-theme, follows the system under 'system', and stores a toggle", () => {
    const mq = stubMatchMedia(true);
    window.localStorage.setItem("pv-theme", "junk");
    render(<Probe />);
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    act(() => mq.set(false));
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    act(() => mq.set(true));
    // From "system" on a dark system the toggle stores "dark": nothing visibly changes.
    act(() => api.toggleTheme());
    expect(window.localStorage.getItem("pv-theme")).toBe("dark");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    act(() => api.toggleTheme());
    expect(window.localStorage.getItem("pv-theme")).toBe("light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    // A fixed choice no longer follows the system.
    act(() => mq.set(false));
    act(() => mq.set(true));
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
  });

  it("a failing storage write still changes the theme", () => {
    stubMatchMedia(false);
    render(<Probe />);
    const spy = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    act(() => api.setTheme("dark"));
    expect(spy).toHaveBeenCalled();
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  });
});
