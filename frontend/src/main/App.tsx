import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../native/bridge";
import { invoke } from "../native/invoke";
import { listenScoped, type UnlistenFn } from "../native/event";
import { check as checkForUpdate } from "../native/updater";
import type { Crell, SetupProgress, SystemSpecs, TaskGroup } from "../native/types";
import { setupErrorMessage } from "../lib/setupError";
import { useRecording } from "./hooks/useRecording";
import { useReplay } from "./hooks/useReplay";
import { useCrells } from "./hooks/useCrells";
import { useToasts } from "./hooks/useToasts";
import { useTheme } from "./hooks/useTheme";
import { Sidebar } from "./components/Sidebar";
import { ToastStack } from "./components/ToastStack";
import { MainScreen } from "./screens/MainScreen";
import { TaskGroupScreen } from "./screens/TaskGroupScreen";
import { SettingsScreen } from "./screens/SettingsScreen";
import { TeachingModal } from "./teaching/TeachingModal";

export const UPDATE_CHECK_DELAY_MS = 3000;
export const SETUP_HIDE_DELAY_MS = 1500;
// A retry that fails at once still shows its progress view this long, so the press is seen.
export const SETUP_RETRY_MIN_MS = 800;

export function App() {
  const [view, setView] = useState<"main" | "settings">("main");
  const [selectedGroup, setSelectedGroup] = useState<TaskGroup | null>(null);
  const [selectedCrell, setSelectedCrell] = useState<Crell | null>(null);
  const [taskGroups, setTaskGroups] = useState<TaskGroup[]>([]);
  const [setupNeeded, setSetupNeeded] = useState(false);
  const [setupRunning, setSetupRunning] = useState(false);
  const [setupProgress, setSetupProgress] = useState<SetupProgress | null>(null);
  const [specs, setSpecs] = useState<SystemSpecs | null>(null);
  const specsRef = useRef<SystemSpecs | null>(null);
  specsRef.current = specs;
  const setupProgressRef = useRef<SetupProgress | null>(null);
  setupProgressRef.current = setupProgress;

  const recording = useRecording();
  const replay = useReplay();
  const crellStore = useCrells();
  const toasts = useToasts();
  const theme = useTheme();

  const mounted = useRef(true);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const later = useCallback((fn: () => void, ms: number) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      fn();
    }, ms);
    timers.current.add(t);
  }, []);

  // Only the newest reload may write the list, whatever order the answers come back in.
  const reloadSeq = useRef(0);
  const reloadGroups = useCallback(async () => {
    const seq = ++reloadSeq.current;
    try {
      const groups = await invoke<TaskGroup[]>("get_task_groups");
      if (mounted.current && seq === reloadSeq.current) setTaskGroups(Array.isArray(groups) ? groups : []);
    } catch (e) {
      console.error("Failed to load task groups:", e);
    }
  }, []);

  // Every change of the crell list, the first load included, reloads the task groups.
  const firstCrells = useRef(crellStore.crells);
  useEffect(() => {
    if (crellStore.crells === firstCrells.current) return;
    void reloadGroups();
  }, [crellStore.crells, reloadGroups]);

  const starting = useRef(false);
  const startRecording = useCallback(
    async (taskName: string) => {
      // A second press before the first start has answered would open a second session.
      if (recording.statusRef.current === "recording" || starting.current) return;
      starting.current = true;
      setView("main");
      setSelectedGroup(null);
      try {
        await recording.startRecording(taskName);
      } catch (e) {
        toasts.error("Could not start: " + errorText(e));
      } finally {
        starting.current = false;
      }
    },
    [recording, toasts],
  );

  const { addCrell } = crellStore;
  // A stop from both windows at once would send a second stop_session for a session already gone.
  const stopping = useRef(false);
  const stopRecording = useCallback(
    async (title: string | null) => {
      if (stopping.current) return;
      stopping.current = true;
      try {
        await recording.stopRecording(title ?? "", (crell) => {
          addCrell(crell);
          void reloadGroups();
          toasts.success("Recording saved — brain is learning");
        });
      } catch (e) {
        toasts.error("Error stopping: " + errorText(e));
      } finally {
        stopping.current = false;
      }
    },
    [recording, addCrell, reloadGroups, toasts],
  );

  const startReplay = useCallback(
    async (patternId: string) => {
      setView("main");
      setSelectedGroup(null);
      try {
        await replay.startReplay(patternId, {});
      } catch (e) {
        toasts.error("Replay failed: " + errorText(e));
      }
    },
    [replay, toasts],
  );

  const openGroup = useCallback((group: TaskGroup) => {
    setSelectedGroup(group);
    setView("main");
  }, []);

  const deleteGroup = useCallback(
    async (group: TaskGroup) => {
      try {
        await invoke("delete_pattern_group", { taskType: group.task_type, dominantApp: group.dominant_app });
        for (const c of group.crells) {
          await invoke("delete_crell", { id: c.id });
          crellStore.dropCrell(c.id);
        }
      } catch {
        toasts.error("Could not delete task");
        return;
      }
      setSelectedGroup(null);
      void reloadGroups();
      toasts.success("Task deleted");
    },
    [crellStore, reloadGroups, toasts],
  );

  // A second press before the card has switched to its progress view would start a second flow.
  const settingUp = useRef(false);
  const startSetup = useCallback(async () => {
    if (settingUp.current) return;
    settingUp.current = true;
    try {
      await runSetup();
    } finally {
      settingUp.current = false;
    }
    async function runSetup() {
      const retry = setupProgressRef.current?.stage === "error";
      const specsAtStart = specsRef.current;
      if (!specsAtStart) {
        try {
          const s = await invoke<SystemSpecs>("get_system_specs");
          if (mounted.current) setSpecs(s);
        } catch {
          // The pulls below ask again.
        }
      }
      setSetupRunning(true);
      // The first press keeps an empty card until the core reports; a retry says it is trying.
      if (retry) setSetupProgress({ stage: "starting", percent: 0, message: "Trying again…" });
      const began = Date.now();
      try {
        await invoke("install_ollama");
        await invoke("mark_setup_complete");
        const s = specsAtStart ?? (await invoke<SystemSpecs>("get_system_specs"));
        await invoke("pull_ollama_model", { model: s?.vision_model });
        await invoke("pull_ollama_model", { model: s?.recommended_model });
        if (!mounted.current) return;
        setSetupNeeded(false);
        setSetupRunning(false);
        setSetupProgress(null);
      } catch (e) {
        const text = errorText(e);
        const shown = Date.now() - began;
        if (retry && shown < SETUP_RETRY_MIN_MS) await new Promise((done) => later(() => done(null), SETUP_RETRY_MIN_MS - shown));
        if (!mounted.current) return;
        setSetupRunning(false);
        setSetupProgress({ stage: "error", percent: 0, message: setupErrorMessage(text), detail: text });
      }
    }
  }, []);

  // Event handlers read the newest callbacks through this ref; the listeners stay registered once.
  const onProgress = useRef<(p: SetupProgress) => void>(() => {});
  onProgress.current = (p: SetupProgress) => {
    setSetupProgress(p);
    if (p?.stage === "model_ready") {
      invoke<boolean>("is_setup_complete")
        .then((done) => {
          if (done === true) {
            later(() => {
              setSetupNeeded(false);
              setSetupRunning(false);
              setSetupProgress(null);
            }, SETUP_HIDE_DELAY_MS);
          }
        })
        .catch(() => {});
    } else if (p?.stage === "done") {
      invoke("mark_setup_complete").catch(() => {});
    }
  };
  const onOverlayStop = useRef<() => void>(() => {});
  onOverlayStop.current = () => void stopRecording(null);

  useEffect(() => {
    mounted.current = true;
    let alive = true;
    const releases: UnlistenFn[] = [];
    const pending = timers.current;
    // Listeners and the update timer come before the first await: an overlay stop or a progress
    // event sent while the start-up calls are still answering must not be lost.
    releases.push(listenScoped<SetupProgress>("ollama_progress", (e) => onProgress.current(e.payload)));
    releases.push(listenScoped<null>("stop-recording-from-overlay", () => onOverlayStop.current()));
    later(async () => {
      try {
        const update = await checkForUpdate();
        if (!update) return;
        await update.download();
        if (alive) toasts.info(`✓ Update v${update.version} ready — restart Parvolin to apply`);
      } catch {
        // Update problems never bother the user.
      }
    }, UPDATE_CHECK_DELAY_MS);
    (async () => {
      await crellStore.loadCrells();
      if (!alive) return;
      try {
        const s = await invoke<SystemSpecs>("get_system_specs");
        if (alive) setSpecs(s);
      } catch {
        // Specs are asked again where they are needed.
      }
      if (!alive) return;
      await reloadGroups();
      if (!alive) return;
      try {
        const complete = await invoke<boolean>("is_setup_complete");
        if (alive && complete === false) setSetupNeeded(true);
      } catch {
        // Without an answer the card stays hidden.
      }
      if (!alive) return;
      invoke("send_ping").catch(() => {});
    })();
    return () => {
      alive = false;
      mounted.current = false;
      for (const release of releases) release();
      for (const t of pending) clearTimeout(t);
      pending.clear();
    };
    // Start-up runs once for the life of the page; later callbacks are reached through refs.
  }, []);

  let screen;
  if (selectedGroup) {
    screen = (
      <TaskGroupScreen
        group={selectedGroup}
        onOpenCrell={setSelectedCrell}
        onReplay={(id) => void startReplay(id)}
        onNewRecording={() => void startRecording(selectedGroup.task_name)}
        onBack={() => setSelectedGroup(null)}
        onDeleteGroup={() => void deleteGroup(selectedGroup)}
      />
    );
  } else if (view === "main") {
    screen = (
      <MainScreen
        status={recording.status}
        frameCount={recording.frameCount}
        processing={recording.processing}
        onStartRecording={(name) => void startRecording(name)}
        onStopRecording={(title) => void stopRecording(title)}
        taskGroups={taskGroups}
        onOpenGroup={openGroup}
        onOpenCrell={setSelectedCrell}
        onReplay={(id) => void startReplay(id)}
        replayStatus={replay.replayStatus}
        onStopReplay={() => void replay.stopReplay()}
        setupNeeded={setupNeeded}
        setupRunning={setupRunning}
        setupProgress={setupProgress}
        onStartSetup={() => void startSetup()}
      />
    );
  } else {
    screen = <SettingsScreen theme={theme.theme} onSetTheme={theme.setTheme} />;
  }

  return (
    <>
      <Sidebar
        view={view}
        onNavigate={setView}
        taskGroups={taskGroups}
        onOpenGroup={openGroup}
        onNewRecording={() => {
          setView("main");
          setSelectedGroup(null);
        }}
        resolvedTheme={theme.resolvedTheme}
        onToggleTheme={theme.toggleTheme}
      />
      {screen}
      {selectedCrell && (
        <TeachingModal
          key={selectedCrell.id}
          crell={selectedCrell}
          onClose={() => setSelectedCrell(null)}
          onDelete={async (id) => {
            await crellStore.deleteCrell(id);
            setSelectedCrell(null);
            void reloadGroups();
          }}
          onToast={(message, type) => (type === "error" ? toasts.error(message) : toasts.success(message))}
        />
      )}
      <ToastStack toasts={toasts.toasts} onDismiss={toasts.dismiss} />
    </>
  );
}
