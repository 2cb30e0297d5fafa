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
