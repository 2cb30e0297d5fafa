import { callShell } from "./bridge";

// Moves the calling window with the pointer; the shell uses the press that is under way.
export function startDragging(): Promise<unknown> {
  return callShell("shell:window.start_dragging", {});
}
