// The demo remote application's pages: a sign-in page and a day calendar, enough to see the
// shell at work (boot, page scripts, About panel, beacons) without the real service.

const style = `
  body { margin: 0; font-family: system-ui, sans-serif; background: #f6f3ee; color: #1d1b19; }
  header { background: #0c0c0e; color: #c9a962; padding: 14px 24px; font-weight: 600; letter-spacing: .04em; }
  main { max-width: 880px; margin: 40px auto; padding: 0 24px; }
  .card { background: #fff; border-radius: 12px; padding: 28px; box-shadow: 0 8px 30px rgba(0,0,0,.08); }
  label { display: block; margin: 14px 0 6px; font-size: 14px; color: #5c5650; }
  input { width: 100%; box-sizing: border-box; padding: 10px 12px; border: 1px solid #d8d2c8; border-radius: 8px; font-size: 15px; }
  button { margin-top: 20px; padding: 10px 18px; border: 0; border-radius: 8px; background: #0c0c0e; color: #c9a962; font-size: 15px; cursor: pointer; }
  table { width: 100%; border-collapse: collapse; }
  td, th { text-align: left; padding: 10px 8px; border-bottom: 1px solid #eee7dc; }
  th { color: #5c5650; font-weight: 500; font-size: 13px; text-transform: uppercase; letter-spacing: .05em; }
`;

function page(title, body) {
  return `<!DOCTYPE html><html lang="en"><head><meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${title} · Tessora demo</title><style>${style}</style></head>
<body><header>TESSORA · Demo Salon</header><div id="__next"><main>${body}</main></div>
<script>window.__TESSORA_APP_READY__ = true;
  // Tells the demo server, once the page is painted, which page the window shows.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    fetch('/demo/shown/' + encodeURIComponent(${JSON.stringify(title)}), { cache: 'no-store' }).catch(() => {});
  }));
</script></body></html>`;
}

export const SIGN_IN = page('Sign in', `
<div class="card" style="max-width: 380px; margin: 0 auto;">
  <h1 style="margin-top: 0">Sign in</h1>
  <form action="/calendar" method="get">
    <label for="email">Email</label><input id="email" name="email" type="email" value="front@demo-salon.example">
    <label for="password">Password</label><input id="password" name="password" type="password" value="demo">
    <button type="submit">Sign in</button>
  </form>
</div>`);

const appointments = [
  ['09:00', 'Anna Keller', 'Cut & blow-dry', 'Mia'],
  ['10:30', 'Jonas Weber', 'Beard trim', 'Luca'],
  ['11:15', 'Sofia Brandt', 'Colour', 'Mia'],
  ['13:00', 'Lena Hoffmann', 'Manicure', 'Elif'],
  ['15:30', 'Paul Richter', 'Cut', 'Luca'],
];

export const CALENDAR = page('Today', `
<div class="card"><h1 style="margin-top: 0">Today</h1>
<table><thead><tr><th>Time</th><th>Client</th><th>Service</th><th>Staff</th></tr></thead><tbody>
${appointments.map((row) => `<tr>${row.map((cell) => `<td>${cell}</td>`).join('')}</tr>`).join('\n')}
</tbody></table></div>`);
