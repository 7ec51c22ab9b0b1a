import { memo } from 'react';

import type { ReportSummary } from '../types';
import { duration, EMPTY_VALUE, oneDecimal } from '../texts';

type TileId = 'total' | 'program' | 'completed' | 'counting' | 'reworks' | 'client';

interface Tile {
  id: TileId;
  label: string;
  value: string;
  /** The raw milliseconds of a duration. */
  ms?: number;
  note?: string;
}

function tiles(s: ReportSummary): Tile[] {
  const anyCompleted = s.completed > 0;
  return [
    {
      id: 'total',
      label: 'Tempo total',
      value: duration(s.totalMs),
      ms: s.totalMs,
      note: s.manualMs > 0 ? `${duration(s.manualMs)} lançados à mão` : 'no programa + apoio',
    },
    {
      id: 'program',
      label: 'No programa',
      value: duration(s.programMs),
      ms: s.programMs,
      note: 'no programa da tarefa',
    },
    { id: 'completed', label: 'Concluídas', value: String(s.completed), note: 'tarefas no período' },
    {
      id: 'counting',
      label: 'Contando',
      value: s.countingPct === null ? EMPTY_VALUE : `${Math.round(s.countingPct)}%`,
      note: 'do tempo com o cronômetro rodando',
    },
    {
      id: 'reworks',
      label: 'Refações',
      value: anyCompleted ? oneDecimal(s.avgReworks) : EMPTY_VALUE,
      note: 'em média por tarefa concluída',
    },
    {
      id: 'client',
      label: 'Com o cliente',
      value: duration(s.avgClientMs),
      ms: s.avgClientMs ?? undefined,
      note: 'em média, quando esperou o cliente',
    },
  ];
}

export const SummaryTiles = memo(function SummaryTiles({ summary }: { summary: ReportSummary }) {
  return (
    <section className="rp-summary" data-section="summary" aria-label="Resumo">
      {tiles(summary).map((t) => (
        <div key={t.id} className="rp-tile" data-tile={t.id} data-ms={t.ms}>
          <span className="rp-tile-label">{t.label}</span>
          <span className="rp-tile-value">{t.value}</span>
          {t.note && <span className="rp-tile-note">{t.note}</span>}
        </div>
      ))}
    </section>
  );
});
