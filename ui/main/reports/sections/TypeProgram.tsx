import { memo } from 'react';

import type { TypeProgramRow } from '../types';
import { duration, reportTexts } from '../texts';
import { EmptyText, Section } from './Section';

/** The same type of job made in different programs, side by side. */
export const TypeProgramTable = memo(function TypeProgramTable({ rows }: { rows: readonly TypeProgramRow[] }) {
  return (
    <Section
      id="type-program"
      title="Tipo × programa"
      hint="O tempo total das tarefas concluídas de cada tipo, pelo programa em que a peça foi feita."
    >
      {rows.length === 0 ? (
        <EmptyText text={reportTexts.noCompleted} />
      ) : (
        <div className="rp-table-wrap">
          <table className="rp-table rp-tp-table">
            <thead>
              <tr>
                <th className="rp-name-col">Tipo</th>
                <th>Programa</th>
                <th className="rp-num">Tarefas</th>
                <th className="rp-num">Mediana</th>
                <th className="rp-num">80% até</th>
                <th className="rp-num">Média</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r, i) => {
                const firstOfType = i === 0 || rows[i - 1]!.typeId !== r.typeId;
                return (
                  <tr key={`${r.typeId ?? ''}\u0000${r.program}`} className={firstOfType ? 'rp-type-start' : undefined}>
                    <th scope="row" className={`rp-name-col${firstOfType ? '' : ' rp-repeat'}`}>
                      {r.typeName}
                    </th>
                    <td>{r.program}</td>
                    <td className="rp-num">{r.count}</td>
                    {r.fewData ? (
                      <td colSpan={3} className="rp-few" title={reportTexts.fewDataTip}>
                        {reportTexts.fewData}
                      </td>
                    ) : (
                      <>
                        <td className="rp-num rp-strong">{duration(r.total?.median)}</td>
                        <td className="rp-num">{duration(r.total?.p80)}</td>
                        <td className="rp-num">{duration(r.total?.avg)}</td>
                      </>
                    )}
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </Section>
  );
});
