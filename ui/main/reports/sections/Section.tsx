import type { ReactNode } from 'react';

export type SectionId = 'summary' | 'sla-type' | 'sla-client' | 'type-program' | 'totals' | 'heat' | 'weeks' | 'flow';

/** One card of the page; `data-section` names it for the print layout and the tests. */
export function Section(props: {
  id: SectionId;
  title: string;
  hint?: string;
  aside?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="rp-section" data-section={props.id} aria-label={props.title}>
      <header className="rp-section-head">
        <div>
          <h2 className="rp-section-title">{props.title}</h2>
          {props.hint && <p className="rp-section-hint">{props.hint}</p>}
        </div>
        {props.aside}
      </header>
      {props.children}
    </section>
  );
}

export function EmptyText({ text }: { text: string }) {
  return <p className="rp-empty">{text}</p>;
}
