import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../../native/invoke";
import type { ReplayStatus } from "../../native/types";

export const REPLAY_POLL_MS = 1000;
export const REPLAY_CLEAR_MS = 3000;
// After a stop, how often the page asks whether the replay thread has ended.
export const REPLAY_STOP_POLL_MS = 100;

export function useReplay() {
  const [replayStatus, setReplayStatus] = useState<ReplayStatus | null>(null);
  // A poll answer counts only while its generation is current; stop and a new play bump it,
  // so an answer still in flight never brings an old banner back.
  const gen = useRef(0);
  const poll = useRef<ReturnType<typeof setInterval> | undefined>(undefined);
  const clearTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);

  const stopPoll = useCallback(() => {
    gen.current++;
    clearInterval(poll.current);
    clearTimeout(clearTimer.current);
    poll.current = undefined;
    clearTimer.current = undefined;
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      stopPoll();
    };
  }, [stopPoll]);

  const startReplay = useCallback(
    async (patternId: string, variables: Record<string, unknown>) => {
      try {
        await invoke("start_replay", { patternId, variables });
      } catch (e) {
        console.error("Failed to start replay:", e);
        throw e;
      }
      if (!mounted.current) return;
      stopPoll();
      const mine = gen.current;
      let finished = false;
      poll.current = setInterval(async () => {
        if (finished || mine !== gen.current) return;
        try {
          const s = await invoke<ReplayStatus>("get_replay_status");
          if (finished || mine !== gen.current) return;
          setReplayStatus(s);
          if (!s.running && !s.thread_alive) {
            finished = true;
            clearInterval(poll.current);
            clearTimer.current = setTimeout(() => {
              if (mine === gen.current) setReplayStatus(null);
            }, REPLAY_CLEAR_MS);
          }
        } catch {
          if (finished || mine !== gen.current) return;
          finished = true;
          clearInterval(poll.current);
          setReplayStatus(null);
        }
      }, REPLAY_POLL_MS);
    },
    [stopPoll],
  );

  // The banner stays, as "Stopping…", until the replay thread has ended: until then the desktop
  // is not the user's again.
  const stopReplay = useCallback(async () => {
    try {
      await invoke("stop_replay");
    } catch (e) {
      console.error("Failed to stop replay:", e);
    }
    stopPoll();
    if (!mounted.current) return;
    const mine = gen.current;
    setReplayStatus((prev) =>
      prev ? { ...prev, running: false, current_action: "Stopped by user", thread_alive: true } : prev,
    );
    const check = async () => {
      if (mine !== gen.current) return;
      try {
        const s = await invoke<ReplayStatus>("get_replay_status");
        if (mine !== gen.current) return;
        if (s.thread_alive) {
          setReplayStatus((prev) => (prev ? { ...s, running: false } : prev));
          clearTimer.current = setTimeout(check, REPLAY_STOP_POLL_MS);
          return;
        }
      } catch {
        // Nothing more to learn: the banner goes.
      }
      if (mine === gen.current) setReplayStatus(null);
    };
    await check();
  }, [stopPoll]);

  return { replayStatus, startReplay, stopReplay };
}
