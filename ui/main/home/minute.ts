// The instant the home page's figures are taken at: the current minute, re-read every few
// seconds. The page re-renders when the minute turns, not every time it is read.

import { useEffect, useState } from 'react';

import { now } from '../../shared/clock';

export const MINUTE_READ_MS = 5_000;

export const minuteOf = (t: number): number => t - (t % 60_000);

export function useMinute(): number {
  const [minute, setMinute] = useState(() => minuteOf(now()));
  useEffect(() => {
    const read = () => setMinute(minuteOf(now()));
    const id = setInterval(read, MINUTE_READ_MS);
    return () => clearInterval(id);
  }, []);
  return minute;
}
