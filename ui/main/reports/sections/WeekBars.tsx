import { memo } from 'react';

import type { WeekBar } from '../types';
import { dayMonthShort, duration } from '../texts';
import { Section } from './Section';

/** Working time week by week, the current week last, with the average of them all. */
export const WeekBars = memo(function WeekBars({ weeks, avgMs }: { weeks: readonly WeekBar[]; avgMs: number }) {
  const max = Math.max(0, ...weeks.map((w) => w.ms));
  // Long runs of weeks label every other bar, the current one always.
  const every = weeks.length > 13 ? 4 : weeks.length > 6 ? 2 : 1;
  const avgAt = max > 0 ? (avgMs / max) * 100 : 0;
  return (
    <Section
      id="weeks"
      title="Semanas"
      aside={<span className="rp-week-avg-label">{`Média: ${duration(avgMs)}`}</span>}
    >
      <div className="rp-weeks" role="list" aria-label="Tempo por semana">
        {max > 0 && avgMs > 0 && (
          <span className="rp-week-avg" style={{ bottom: `${avgAt}%` }} aria-hidden="true" />
        )}
        {weeks.map((w, i) => {
          const labelled = (weeks.length - 1 - i) % every === 0;
          return (
            <div
              key={w.start}
              role="listitem"
              className="rp-week"
              data-ms={w.ms}
              title={`Semana de ${dayMonthShort(w.start)}: ${duration(w.ms)}`}
            >
              <span className="rp-week-track">
                <span
                  className={`rp-week-bar${w.ms > 0 ? ' is-filled' : ''}`}
                  style={{ height: max > 0 ? `${(w.ms / max) * 100}%` : 0 }}
                />
              </span>
              <span className="rp-week-label">{labelled ? dayMonthShort(w.start) : ''}</span>
            </div>
          );
        })}
      </div>
    </Section>
  );
});
