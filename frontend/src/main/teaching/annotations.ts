import type { Drawing } from "./draw";

export interface FrameAnnotation {
  frame_index: number;
  frame_file: string;
  drawings: Drawing[];
  why: string;
}

export function frameFile(index: number): string {
  return `frame_${String(index + 1).padStart(4, "0")}.jpg`;
}

// A frame saved again moves to the end.
export function withSaved(list: FrameAnnotation[], index: number, drawings: Drawing[], why: string): FrameAnnotation[] {
  return [
    ...list.filter((a) => a.frame_index !== index),
    {
      frame_index: index,
      frame_file: frameFile(index),
      drawings: drawings.map((d) => ({ type: d.type, points: [...d.points], color: d.color })),
      why,
    },
  ];
}

// annotations.json as the core stores it: fixed key order, two-space indent.
export function buildAnnotationsDocument(
  crell: { id: string; title: string; session_dir: string },
  annotations: FrameAnnotation[],
  completedAt: Date,
): string {
  const doc = {
    crell_id: crell.id,
    crell_title: crell.title,
    session_dir: crell.session_dir,
    annotations: annotations.map((a) => ({
      frame_index: a.frame_index,
      frame_file: a.frame_file,
      drawings: a.drawings.map((d) => ({ type: d.type, points: d.points, color: d.color })),
      why: a.why,
    })),
    completed_at: completedAt.toISOString(),
  };
  return JSON.stringify(doc, null, 2);
}

// What a recording's stored annotations.json holds, as load_annotations answers it.
export type StoredAnnotations =
  | { kind: "none" } // nothing taught yet
  | { kind: "read"; annotations: FrameAnnotation[] }
  | { kind: "unreadable" }; // there is a file, but not one this view can take back

const isText = (v: unknown): v is string => typeof v === "string";
const isNumbers = (v: unknown): v is number[] => Array.isArray(v) && v.every((n) => typeof n === "number" && Number.isFinite(n));

function drawingOf(v: unknown): Drawing | null {
  if (v === null || typeof v !== "object") return null;
  const { type, points, color } = v as Record<string, unknown>;
  return isText(type) && isNumbers(points) && isText(color) ? { type, points: [...points], color } : null;
}

function annotationOf(v: unknown): FrameAnnotation | null {
  if (v === null || typeof v !== "object") return null;
  const { frame_index, frame_file, drawings, why } = v as Record<string, unknown>;
  if (typeof frame_index !== "number" || !Number.isInteger(frame_index) || frame_index < 0) return null;
  if (!isText(frame_file) || !isText(why) || !Array.isArray(drawings)) return null;
  const list = drawings.map(drawingOf);
  if (list.some((d) => d === null)) return null;
  return { frame_index, frame_file, drawings: list as Drawing[], why };
}

// All or nothing: a document with one entry this view cannot read is kept whole, never half
// taken back and then saved over.
export function readStoredAnnotations(text: unknown): StoredAnnotations {
  if (text === null || text === undefined) return { kind: "none" };
  if (!isText(text)) return { kind: "unreadable" };
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return { kind: "unreadable" };
  }
  if (doc === null || typeof doc !== "object" || Array.isArray(doc)) return { kind: "unreadable" };
  const list = (doc as Record<string, unknown>).annotations;
  if (!Array.isArray(list)) return { kind: "unreadable" };
  const annotations = list.map(annotationOf);
  if (annotations.some((a) => a === null)) return { kind: "unreadable" };
  return { kind: "read", annotations: annotations as FrameAnnotation[] };
}
