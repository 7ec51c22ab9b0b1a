import { memo } from 'react';

import { SEGMENT_COLORS } from '../../timer/texts';
import type { SegKind } from '../../timer/types';
import type { KindTotals } from '../types';
import { duration, reportTexts } from '../texts';
import { EmptyText, Section } from './Section';

const KINDS: ReadonlyArray<{ kind: SegKind; label: string }> = [
  { kind: 'active', label: 'No programa' },
  { kind: 'support', label: 'Apoio' },
  { kind: 'away', label: 'Fora' },
  { kind: 'idle', label: 'Inativo' },
];

const percent = (part: number, whole: number) => (whole > 0 ? Math.round((part / whole) * 100) : 0);

/** Where the timer's time went: in the program, in support apps, away, idle. */
export const KindSplit = memo(function KindSplit({ totals }: { totals: KindTotals }) {
  const all = totals.active + totals.support + totals.away + totals.idle;
  return (
    <Section id="totals" title="Como o tempo se divide">
      {all <= 0 ? (
        <EmptyText text={reportTexts.noTime} />
      ) : (
        <>
          <div className="rp-split" role="img" aria-label="Divisão do tempo por tipo">
            {KINDS.filter(({ kind }) => totals[kind] > 0).map(({ kind, label }) => (
              <span
                key={kind}
                className="rp-split-part"
                data-kind={kind}
                title={`${label}: ${duration(totals[kind])}`}
                style={{ flexGrow: totals[kind], background: SEGMENT_COLORS[kind] }}
              />
            ))}
          </div>
          <ul className="rp-legend">
            {KINDS.map(({ kind, label }) => (
              <li key={kind} data-kind={kind}>
                <span className="rp-swatch" style={{ background: SEGMENT_COLORS[kind] }} aria-hidden="true" />
                <span className="rp-legend-label">{label}</span>
                <span className="rp-legend-value">{duration(totals[kind])}</span>
                <span className="rp-legend-pct">{percent(totals[kind], all)}%</span>
              </li>
            ))}
          </ul>
          {totals.manual > 0 && (
            <p className="rp-note">{`Inclui ${duration(totals.manual)} lançados à mão (no programa e apoio).`}</p>
          )}
        </>
      )}
    </Section>
  );
});
