// The service marks inside link chips. A chip's stored HTML names its service only
// (`span.rt-ico[data-svc]`), so the marks come from one style sheet made once from the same
// drawings the rest of the app shows.

import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';

import { SERVICE_IDS } from '../../shared/link-services';
import { ServiceIcon } from '../../shared/ServiceIcon';

const STYLE_ID = 'rt-service-icons';

export function ensureServiceIconStyles(doc: Document = document): void {
  if (doc.getElementById(STYLE_ID)) return;
  const host = doc.createElement('div');
  const root = createRoot(host);
  flushSync(() =>
    root.render(
      <>
        {SERVICE_IDS.map((id) => (
          <ServiceIcon key={id} id={id} />
        ))}
      </>,
    ),
  );
  const svgs = [...host.querySelectorAll('svg')];
  const rules = SERVICE_IDS.map((id, i) => {
    const markup = svgs[i]!.outerHTML.replace('<svg ', '<svg xmlns="http://www.w3.org/2000/svg" ');
    return `.rt-ico[data-svc="${id}"]{background-image:url("data:image/svg+xml,${encodeURIComponent(markup)}")}`;
  });
  root.unmount();
  const style = doc.createElement('style');
  style.id = STYLE_ID;
  // Any other id (an old note, a service added later) shows the globe.
  style.textContent = `.rt-ico{background:center/contain no-repeat}${rules.join('')}.rt-ico:not(${SERVICE_IDS.map(
    (id) => `[data-svc="${id}"]`,
  ).join(',')}){background-image:url("data:image/svg+xml,${encodeURIComponent(
    svgs[SERVICE_IDS.indexOf('web')]!.outerHTML.replace('<svg ', '<svg xmlns="http://www.w3.org/2000/svg" '),
  )}")}`;
  doc.head.appendChild(style);
}
