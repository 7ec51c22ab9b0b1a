import { shortcutLabel } from './keys';
import { ShortcutsList } from './ShortcutsList';

/** Settings › "Atalhos". */
export function ShortcutsSection() {
  return (
    <section className="settings-section" aria-labelledby="settings-shortcuts">
      <h3 id="settings-shortcuts" className="settings-section-title">
        Atalhos
      </h3>
      <p className="settings-section-text">
        {`Todos os atalhos do Nuvra, por página. De qualquer lugar, ${shortcutLabel('app.shortcuts')} abre esta lista num pop-up.`}
      </p>
      <ShortcutsList />
    </section>
  );
}
