// Times of day as typed in the settings: "H:MM" or "HH:MM", hours 0–23, minutes 0–59.

const CLOCK_TIME = /^(\d{1,2}):(\d{2})$/;

/** The time normalised to "HH:MM", or null when the text is not a time of day. */
export function parseTimeOfDay(text: string): string | null {
  const match = CLOCK_TIME.exec(text.trim());
  if (!match) return null;
  const h = Number(match[1]);
  const m = Number(match[2]);
  if (h > 23 || m > 59) return null;
  return `${String(h).padStart(2, '0')}:${match[2]}`;
}
