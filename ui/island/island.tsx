import './island.css';

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { bridge, exposeBridge } from '../shared/bridge';
import { IslandApp } from './IslandApp';

exposeBridge();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <IslandApp bridge={bridge} />
  </StrictMode>,
);
