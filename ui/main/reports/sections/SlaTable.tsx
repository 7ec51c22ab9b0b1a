import { memo } from 'react';

import type { SampleStats } from '../stats';
import type { SlaRow } from '../types';
import { duration, EMPTY_VALUE, leadDays, oneDecimal, reportTexts } from '../texts';
import { EmptyText, Section } from './Section';

const statCells = (s: SampleStats | null) => [s?.median ?? null, s?.p80 ?? null, s?.avg ?? null];

/** How long the finished tasks of each type, or each client, took. */
export const SlaTable = memo(function SlaTable({ by, rows }: { by: 'type' | 'client'; rows: readonly SlaRow[] }) {
  const isType = by === 'type';
  return (
    <Section
      id={isType ? 'sla-type' : 'sla-client'}
      title={isType ? 'SLA por tipo de demanda' : 'SLA por cliente'}
      hint="Tarefas concluídas no período: quanto tempo levam, do meio (mediana) ao limite de 80% delas."
    >
      {rows.length === 0 ? (
        <EmptyText text={reportTexts.noCompleted} />
      ) : (
        <div className="rp-table-wrap">
          <table className="rp-table rp-sla-table">
            <thead>
              <tr>
                <th rowSpan={2} className="rp-name-col">
                  {isType ? 'Tipo' : 'Cliente'}
                </th>
                <th rowSpan={2} className="rp-num" title="Tarefas concluídas">
                  Concluídas
                </th>
                <th rowSpan={2} className="rp-num" title="Tarefas concluídas com tempo registrado">
                  Com cronômetro
                </th>
                <th colSpan={3} className="rp-group">
                  Tempo total
                </th>
                <th colSpan={3} className="rp-group">
                  No programa
                </th>
                <th rowSpan={2} className="rp-num" title="Média da criação à conclusão">
                  Do início ao fim
                </th>
                <th rowSpan={2} className="rp-num" title="Tempo médio parado com o cliente">
                  Com o cliente
                </th>
                <th rowSpan={2} className="rp-num" title="Refações em média">
                  Refações
                </th>
                <th rowSpan={2} className="rp-num" title="Tarefas com estimativa que passaram dela">
                  Acima do estimado
                </th>
              </tr>
              <tr>
                {['Mediana', '80% até', 'Média', 'Mediana', '80% até', 'Média'].map((h, i) => (
                  <th key={i} className={`rp-num rp-sub${i === 0 || i === 3 ? ' rp-group-start' : ''}`}>
                    {h}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr key={r.id ?? ''}>
                  <th scope="row" className="rp-name-col">
                    <span className="rp-row-name">
                      {r.color && <span className="rp-dot" style={{ background: r.color }} aria-hidden="true" />}
                      {r.name}
                    </span>
                  </th>
                  <td className="rp-num">{r.done}</td>
                  <td className="rp-num">{r.timed}</td>
                  {statCells(r.total).map((ms, i) => (
                    <td key={`t${i}`} className={`rp-num${i === 0 ? ' rp-group-start rp-strong' : ''}`}>
                      {duration(ms)}
                    </td>
                  ))}
                  {statCells(r.program).map((ms, i) => (
                    <td key={`p${i}`} className={`rp-num${i === 0 ? ' rp-group-start' : ''}`}>
                      {duration(ms)}
                    </td>
                  ))}
                  <td className="rp-num">{leadDays(r.avgLeadMs)}</td>
                  <td className="rp-num">{r.avgClientMs > 0 ? duration(r.avgClientMs) : EMPTY_VALUE}</td>
                  <td className="rp-num">{oneDecimal(r.avgReworks)}</td>
                  <td className="rp-num">{`${r.overEstimate} de ${r.withEstimate}`}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </Section>
  );
});
