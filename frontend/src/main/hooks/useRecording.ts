import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../../native/invoke";
import type { Crell } from "../../native/types";

export type RecordingStatus = "idle" | "recording" | "done";

export const CAPTURE_INTERVAL_MS = 4000;
export const PROCESSING_POLL_MS = 1000;
export const PROCESSING_CUTOFF_MS = 60_000;

interface ProcessingWait {
  ended: boolean;
  poll?: ReturnType<typeof setInterval>;
  cutoff?: ReturnType<typeof setTimeout>;
}

export function useRecording() {
  const [status, setStatusState] = useState<RecordingStatus>("idle");
  const [frameCount, setFrameCount] = useState(0);
  const [processing, setProcessing] = useState(false);
  const statusRef = useRef<RecordingStatus>("idle");
  const active = useRef(false);
  // Each start gets a new number, so a capture answer of an earlier recording is dropped.
  const recordingGen = useRef(0);
  const captureTimer = useRef<ReturnType<typeof setInterval> | undefined>(undefined);
  const waits = useRef(new Set<ProcessingWait>());
  const mounted = useRef(true);

  const setStatus = useCallback((s: RecordingStatus) => {
    statusRef.current = s;
    setStatusState(s);
  }, []);

  useEffect(() => {
    mounted.current = true;
    const pending = waits.current;
    return () => {
      mounted.current = false;
      active.current = false;
      clearInterval(captureTimer.current);
      for (const w of pending) {
        w.ended = true;
        clearInterval(w.poll);
        clearTimeout(w.cutoff);
      }
      pending.clear();
    };
  }, []);

  const startRecording = useCallback(
    async (taskName: string) => {
      const taskHint = taskName.trim() || null;
      try {
        await invoke("start_session", { taskHint });
        await invoke("show_recorder_window");
      } catch (e) {
        console.error("Failed to start recording:", e);
        throw e;
      }
      active.current = true;
      const gen = ++recordingGen.current;
      setFrameCount(0);
      setStatus("recording");
      invoke("show_recorder_window").catch(() => {});
      clearInterval(captureTimer.current);
      captureTimer.current = setInterval(async () => {
        if (!active.current) return;
        try {
          const n = await invoke<number>("capture_frame");
          if (mounted.current && gen === recordingGen.current) setFrameCount(n);
        } catch (e) {
          console.error("Frame capture failed:", e);
        }
      }, CAPTURE_INTERVAL_MS);
    },
    [setStatus],
  );

  const stopRecording = useCallback(
    async (title: string, onDone: (crell: Crell) => void) => {
      active.current = false;
      clearInterval(captureTimer.current);
      captureTimer.current = undefined;
      for (let i = 0; i < 2; i++) {
        try {
          await invoke("hide_recorder_window");
        } catch {
          // The overlay may already be gone.
        }
      }
      let crell: Crell;
      try {
        crell = await invoke<Crell>("stop_session", { title: title.trim() || null });
      } catch (e) {
        console.error("Failed to stop recording:", e);
        if (mounted.current) setStatus("idle");
        throw e;
      }
      if (!mounted.current) return;
      setStatus("done");
      setProcessing(true);

      // This stop's own wait: it ends once, at the first false answer, failed poll or cut-off.
      const wait: ProcessingWait = { ended: false };
      const end = () => {
        if (wait.ended) return;
        wait.ended = true;
        clearInterval(wait.poll);
        clearTimeout(wait.cutoff);
        waits.current.delete(wait);
        if (!mounted.current) return;
        setProcessing(false);
        onDone(crell);
      };
      waits.current.add(wait);
      wait.poll = setInterval(async () => {
        if (wait.ended) return;
        try {
          const busy = await invoke<boolean>("get_processing_status");
          if (!busy) end();
        } catch {
          end();
        }
      }, PROCESSING_POLL_MS);
      wait.cutoff = setTimeout(end, PROCESSING_CUTOFF_MS);
    },
    [setStatus],
  );

  return { status, statusRef, frameCount, processing, startRecording, stopRecording };
}
