import { memo, useState } from 'react';

import type { TimeGroup } from '../types';
import { duration, reportTexts, sessionsText } from '../texts';
import { EmptyText, Section } from './Section';

/** Items shown per group before "Mostrar todos". */
const SHOWN_ITEMS = 6;

function Group({ group, share }: { group: TimeGroup; share: number }) {
  const [open, setOpen] = useState(false);
  const items = open ? group.items : group.items.slice(0, SHOWN_ITEMS);
  const hidden = group.items.length - items.length;
  return (
    <li className="rp-flow-group" data-group={group.id}>
      <div className="rp-flow-head">
        <span className="rp-dot" style={{ background: group.color }} aria-hidden="true" />
        <span className="rp-flow-name">{group.name}</span>
        <span className="rp-flow-time">{duration(group.ms)}</span>
        <span className="rp-flow-share">{Math.round(share * 100)}%</span>
      </div>
      <span className="rp-flow-track" aria-hidden="true">
        <span style={{ width: `${share * 100}%`, background: group.color }} />
      </span>
      <ul className="rp-flow-items">
        {items.map((item) => (
          <li key={item.label} className="rp-flow-item" title={item.exe}>
            <span className="rp-flow-label">{item.label}</span>
            <span className="rp-flow-sessions">{sessionsText(item.sessions)}</span>
            <span className="rp-flow-item-time">{duration(item.ms)}</span>
          </li>
        ))}
      </ul>
      {(hidden > 0 || open) && group.items.length > SHOWN_ITEMS && (
        <button type="button" className="rp-link" onClick={() => setOpen(!open)}>
          {open ? 'Mostrar menos' : `Mostrar todos (${group.items.length})`}
        </button>
      )}
    </li>
  );
}

/** Where the window flow went: the task's program, the categories, the rest. */
export const FlowGroups = memo(function FlowGroups({ groups }: { groups: readonly TimeGroup[] }) {
  const all = groups.reduce((sum, g) => sum + g.ms, 0);
  return (
    <Section
      id="flow"
      title="Para onde vai o tempo"
      hint="As janelas que estavam na frente enquanto o cronômetro rodava."
    >
      {groups.length === 0 ? (
        <EmptyText text={reportTexts.noFlow} />
      ) : (
        <ul className="rp-flow">
          {groups.map((g) => (
            <Group key={g.id} group={g} share={all > 0 ? g.ms / all : 0} />
          ))}
        </ul>
      )}
    </Section>
  );
});
