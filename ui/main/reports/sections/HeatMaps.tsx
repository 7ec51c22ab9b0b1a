import { memo } from 'react';

import { SEGMENT_COLORS } from '../../timer/texts';
import { busiestCell, cellStrength, hourSpan, tint } from '../heat';
import type { HeatGrid } from '../types';
import { duration, reportTexts, WEEKDAY_NAMES, WEEKDAY_SHORT } from '../texts';
import { EmptyText, Section } from './Section';

const hasTime = (grid: HeatGrid) => grid.some((day) => day.some((ms) => ms > 0));

/** "Melhor: terça-feira, 14h". */
export function bestText(grid: HeatGrid): string | null {
  const best = busiestCell(grid);
  return best && `Melhor: ${WEEKDAY_NAMES[best.day]}, ${best.hour}h`;
}

function HeatGridView({ grid, color, label }: { grid: HeatGrid; color: string; label: string }) {
  const { from, to } = hourSpan(grid);
  const hours = Array.from({ length: to - from + 1 }, (_, i) => from + i);
  let max = 0;
  for (const day of grid) for (const ms of day) max = Math.max(max, ms);
  // Every other hour is labelled when a long day leaves the columns narrow.
  const every = hours.length > 14 ? 2 : 1;
  return (
    <div
      className="rp-heat-grid"
      role="table"
      aria-label={label}
      data-from={from}
      data-to={to}
      style={{ gridTemplateColumns: `2.25rem repeat(${hours.length}, minmax(0, 1fr))` }}
    >
      <span role="columnheader" />
      {hours.map((h) => (
        <span key={h} role="columnheader" className="rp-heat-hour">
          {(h - from) % every === 0 ? h : ''}
        </span>
      ))}
      {grid.map((day, d) => (
        <div key={d} role="row" className="rp-heat-row">
          <span role="rowheader" className="rp-heat-day">
            {WEEKDAY_SHORT[d]}
          </span>
          {hours.map((h) => {
            const ms = day[h] ?? 0;
            const strength = cellStrength(ms, max);
            return (
              <span
                key={h}
                role="cell"
                className="rp-heat-cell"
                data-hour={h}
                title={`${WEEKDAY_NAMES[d]}, ${h}h: ${duration(ms)}`}
                style={strength > 0 ? { background: tint(color, strength) } : undefined}
              />
            );
          })}
        </div>
      ))}
    </div>
  );
}

/** When the working time and the time away happen, by weekday and hour. */
export const HeatMaps = memo(function HeatMaps({ work, away }: { work: HeatGrid; away: HeatGrid }) {
  const best = bestText(work);
  return (
    <Section id="heat" title="Quando você trabalha" aside={best && <span className="rp-best">{best}</span>}>
      {!hasTime(work) && !hasTime(away) ? (
        <EmptyText text={reportTexts.noTime} />
      ) : (
        <div className="rp-heat-pair">
          <figure className="rp-heat" data-grid="work">
            <figcaption>Trabalhando</figcaption>
            <HeatGridView grid={work} color={SEGMENT_COLORS.active} label="Trabalhando por dia e hora" />
          </figure>
          <figure className="rp-heat" data-grid="away">
            <figcaption>Fora</figcaption>
            <HeatGridView grid={away} color={SEGMENT_COLORS.away} label="Fora por dia e hora" />
          </figure>
        </div>
      )}
    </Section>
  );
});
