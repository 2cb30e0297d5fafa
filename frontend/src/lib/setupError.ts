// The set-up card's error line for a failed set-up step.
export function setupErrorMessage(error: string): string {
  if (error.includes("program not found")) return "Ollama not ready — click Try again";
  if (error.includes("decoding")) return "Download interrupted — click Try again";
  return "Setup failed — click Try again";
}
