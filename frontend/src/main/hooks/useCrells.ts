import { useCallback, useState } from "react";
import { invoke } from "../../native/invoke";
import type { Crell } from "../../native/types";

export function useCrells() {
  const [crells, setCrells] = useState<Crell[]>([]);

  const loadCrells = useCallback(async () => {
    try {
      const list = await invoke<Crell[]>("load_crells");
      setCrells(Array.isArray(list) ? list : []);
    } catch (e) {
      console.error("Failed to load crells:", e);
    }
  }, []);

  // Drops a crell the core has already deleted.
  const dropCrell = useCallback((id: string) => {
    setCrells((list) => list.filter((c) => c.id !== id));
  }, []);

  const deleteCrell = useCallback(
    async (id: string) => {
      try {
        await invoke("delete_crell", { id });
        dropCrell(id);
      } catch (e) {
        console.error("Failed to delete crell:", e);
      }
    },
    [dropCrell],
  );

  const addCrell = useCallback((crell: Crell) => {
    setCrells((list) => [crell, ...list]);
  }, []);

  return { crells, loadCrells, deleteCrell, dropCrell, addCrell };
}
