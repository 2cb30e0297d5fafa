// Replies and payloads of the core as the pages read them.

export interface Crell {
  id: string;
  title: string;
  date: string;
  screenshots_count: number;
  session_dir: string;
}

export interface TaskGroup {
  confidence: number | null;
  crells: Crell[];
  dominant_app: string;
  pattern_id: string;
  task_name: string;
  task_type: string;
}

export interface ReplayStatus {
  running: boolean;
  current_step: number;
  total_steps: number;
  current_action: string;
  error: string | null;
  // The replay thread still lives: after a stop it ends a moment later.
  thread_alive?: boolean;
}

export type SetupStage =
  | "downloading"
  | "installing"
  | "done"
  | "pulling_model"
  | "model_ready"
  | "starting"
  | "error";

export interface SetupProgress {
  stage: SetupStage | string;
  message: string;
  percent: number;
  // On the page's "error" stage: the core's own error text, which says what to do.
  detail?: string;
}

export interface SystemSpecs {
  disk_gb: number;
  os: string;
  ram_gb: number;
  recommended_model: string;
  recommended_reason: string;
  vision_model: string;
}

export interface OllamaStatus {
  models: string[];
  running: boolean;
}

export interface AIConnection {
  id: string;
  name: string;
  provider: string;
  model: string;
  api_key?: string | null;
  enabled: boolean;
}

export interface InputEvent {
  type: string;
  ts?: number;
  x?: number;
  y?: number;
  button?: string;
  label?: string | null;
  [key: string]: unknown;
}

export type ThemeChoice = "light" | "dark" | "system";
export type ResolvedTheme = "light" | "dark";
