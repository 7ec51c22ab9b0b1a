import { memo } from 'react';

import type { WeekBar } from '../types';
import { dayMonthShort, duration } from '../texts';
import { Section } from './Section';

/** Working time week by week, the current week last, with the average of them all. */
export const WeekBars = memo(function WeekBars({ weeks, avgMs }: { weeks: readonly WeekBar[]; avgMs: number }) {
  const max = Math.max(0, ...weeks.map((w) => w.ms));
  // Long runs of weeks label only some bars, counted back from the current one.
  const every = weeks.length > 13 ? 4 : weeks.length > 6 ? 2 : 1;
  const labelled = (i: number) => (weeks.length - 1 - i) % every === 0;
  return (
    <Section
      id="weeks"
      title="Semanas"
      aside={<span className="rp-week-avg-label">{`Média: ${duration(avgMs)}`}</span>}
    >
      <div className="rp-weeks-plot" role="list" aria-label="Tempo por semana">
        {max > 0 && avgMs > 0 && (
          <span className="rp-week-avg" style={{ bottom: `${(avgMs / max) * 100}%` }} aria-hidden="true" />
        )}
        {weeks.map((w) => (
          <div
            key={w.start}
            role="listitem"
            className="rp-week"
            data-ms={w.ms}
            title={`Semana de ${dayMonthShort(w.start)}: ${duration(w.ms)}`}
          >
            <span
              className={`rp-week-bar${w.ms > 0 ? ' is-filled' : ''}`}
              style={{ height: max > 0 ? `${(w.ms / max) * 100}%` : 0 }}
            />
          </div>
        ))}
      </div>
      <div className="rp-weeks-axis" aria-hidden="true">
        {weeks.map((w, i) => (
          <span key={w.start}>{labelled(i) ? dayMonthShort(w.start) : ''}</span>
        ))}
      </div>
    </Section>
  );
});
